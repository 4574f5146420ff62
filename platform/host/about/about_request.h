#pragma once
// --help, -h and --version of the host programs. They are answered from the
// command line alone, before a port backend is opened, a setting is read or
// a port is touched, so they work on any machine and with EC_PORTS unset.

namespace platform::host {

// What a program says about itself; the parts every host program shares
// (EC_PORTS, where the manual is) are added by answer_about.
struct AboutText {
  const char* program;        // the name in messages: "qvx"
  const char* version_line;   // "<program> <version> (commit <commit>)"
  const char* usage;          // the usage lines and what the program does
  const char* exit_statuses;  // one line per status or group of statuses
};

enum class AboutRequest { none, help, version };

// Only the first argument is looked at: --help and -h ask for the help,
// --version for the version line; whatever follows is ignored.
AboutRequest about_request(int argc, const char* const* argv);

// --plan as the first argument asks for a dry run: true, and the argument
// taken out of argv (argc one less), so the program reads the rest as it
// always does. Anywhere else --plan is an argument like any other.
bool take_plan_request(int& argc, char** argv);

// Answers a request on stdout: the version line, and for help the help text
// after it. Returns the exit status: 0, or 74 when stdout cannot be
// written (a help that was not shown is not reported as shown).
int answer_about(AboutRequest request, const AboutText& text);

}  // namespace platform::host
