#pragma once
// Full names for the port driver library where the loader's safe search
// (SetDefaultDllDirectories) is missing: the same folders it would search,
// the program's own first, each named in full so that the current folder
// and PATH are never searched.
#include <string>

namespace platform::windows {

// `file` in the folder that holds `path` (everything up to its last
// backslash or slash); empty when `path` names no folder.
inline std::wstring file_in_folder_of(const std::wstring& path, const wchar_t* file) {
  const size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return std::wstring();
  return path.substr(0, cut + 1) + file;
}

// `file` inside `folder` (a folder name without its trailing separator, as
// the system folder query gives it); empty when `folder` is empty.
inline std::wstring file_in_folder(const std::wstring& folder, const wchar_t* file) {
  if (folder.empty()) return std::wstring();
  const wchar_t last = folder.back();
  return folder + (last == L'\\' || last == L'/' ? L"" : L"\\") + file;
}

}  // namespace platform::windows
