// The program's fixed names, its two user folders and the rule that makes a text one safe
// folder name.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace lingwell {

inline constexpr std::string_view APP_VENDOR = "Ashgrove Labs";
inline constexpr std::string_view APP_NAME = "Lingwell";
inline constexpr std::string_view DOMAIN = "messages";
inline constexpr std::string_view OUTPUT_FOLDER_NAME = "LingwellOutput";
inline constexpr std::string_view BACKUP_FOLDER_NAME = "LingwellBackups";
inline constexpr std::string_view DOCUMENTS_OUTPUT_FOLDER_NAME = "lingwell";
inline constexpr std::string_view KEYRING_SERVICE = "AshgroveLabs.Lingwell";

// The per-user application-data folder: $APPDATA (even when empty: then relative to the working
// folder), else home/AppData/Roaming; then APP_VENDOR, APP_NAME. Created on every call (with
// its parents); throws lingwell::Error when that fails.
std::filesystem::path app_data_dir();

// home/Documents when something of that name exists, else the home folder. Creates nothing.
std::filesystem::path documents_dir();

// One safe folder name: runs of [^a-zA-Z0-9_.-] become "_", leading/trailing "." and "_" are
// stripped, the first 80 characters are kept; empty gives `fallback` unchanged.
std::string safe_path_component(std::string_view value, std::string_view fallback = "project");

}  // namespace lingwell
