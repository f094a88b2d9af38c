// The process environment and the folders the operating system reports for the user, as UTF-8
// text and std::filesystem paths (wide APIs on Windows, the C library elsewhere).
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lingwell::platform {

// The value of one environment variable; nullopt when it is unset (an empty value is a value).
std::optional<std::string> get_env(std::string_view name);

// The user's home folder as the operating system reports it (USERPROFILE on Windows; HOME, else
// the password database, elsewhere). Throws lingwell::Error when none can be found.
std::filesystem::path home_dir();

// The folder that holds the running executable, made absolute.
std::filesystem::path executable_dir();

// UTF-8 text <-> path, independent of the process locale.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// `when` in local time as "YYYYMMDD-HHMMSS", the stamp that names backups and damaged copies.
std::string local_time_stamp(std::time_t when);

}  // namespace lingwell::platform
