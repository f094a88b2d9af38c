// libFuzzer entry for settings.json: any file content loads as a mapping (empty when damaged)
// without throwing, and what was loaded is saved and loaded back unchanged, "api_key" included.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string_view>

#include "fuzz_support.hpp"
#include "model/settings.hpp"

using namespace lingwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::temp_home();
    const auto path = settings_path();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        fuzz::check(static_cast<bool>(out), "settings.json could not be written");
    }
    const Settings loaded = load_settings();
    save_settings(loaded);
    const Settings again = load_settings();
    fuzz::check(fuzz::same_json(json::Value(loaded), json::Value(again)), "saved settings load back differently");
    return 0;
}
