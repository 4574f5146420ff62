#include "ecsim/campaign_child.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace ecsim {
namespace {

std::vector<std::string> child_environment(const ChildRun& child) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [key, value] : child.environment) {
      replaced = replaced || entry.rfind(key + "=", 0) == 0;
    }
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [key, value] : child.environment) env.push_back(key + "=" + value);
  return env;
}

}  // namespace

ChildResult run_child(const ChildRun& child) {
  ChildResult result;
  if (child.command.empty()) {
    result.start_error = "no program to run";
    return result;
  }
  // Everything the child needs is made before the fork: between fork and
  // exec a threaded parent's child may only make plain system calls.
  std::vector<std::string> env = child_environment(child);
  std::vector<char*> argv;
  for (const std::string& word : child.command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = open(child.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open(child.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0 || err < 0) {
    result.start_error = std::string("cannot open the run's files: ") + strerror(errno);
    for (int fd : {in, out, err}) {
      if (fd >= 0) close(fd);
    }
    return result;
  }
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    signal(SIGPIPE, SIG_DFL);
    execvpe(argv[0], argv.data(), envp.data());
    const char* why = "ecsim campaign: the program could not be started: ";
    (void)!write(2, argv[0], strlen(argv[0]));
    (void)!write(2, ": ", 2);
    const char* what = strerror(errno);
    (void)!write(2, why, strlen(why));
    (void)!write(2, what, strlen(what));
    (void)!write(2, "\n", 1);
    _exit(127);
  }
  close(in);
  close(out);
  close(err);
  if (pid < 0) {
    result.start_error = std::string("fork failed: ") + strerror(errno);
    return result;
  }
  result.started = true;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!result.past_bound && spent > child.bound_s) {
      result.past_bound = true;
      kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (WIFEXITED(status)) {
    result.exited = true;
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace ecsim
