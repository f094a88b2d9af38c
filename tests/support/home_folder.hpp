// The environment variable the program takes the user's home folder (and so the Documents
// folder) from: HOME, and USERPROFILE on Windows. A test that points the home folder at a
// scratch folder sets this one.
#pragma once

namespace home_folder {

#ifdef _WIN32
inline constexpr const char* variable = "USERPROFILE";
#else
inline constexpr const char* variable = "HOME";
#endif

}  // namespace home_folder
