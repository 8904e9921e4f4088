// SPDX-License-Identifier: GPL-3.0-or-later

// What Windows itself reads of the two programs, from the files as built:
// the window program is a GUI program (started without a console window),
// wavegen a console one; both carry the program's icon and the version
// information that Explorer shows in their properties.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "settings/platform_folder.h"
#include "wave_version.h"

namespace wave {
namespace {

struct ProgramCase {
    const char* name;
    const wchar_t* file;
    WORD subsystem;
    const wchar_t* description;
};

void PrintTo(const ProgramCase& c, std::ostream* out) {
    *out << c.name;
}

class ProgramFiles : public ::testing::TestWithParam<ProgramCase> {
protected:
    std::filesystem::path program() const {
        // The programs are built beside the test programs.
        const std::optional<std::filesystem::path> folder = program_folder();
        EXPECT_TRUE(folder.has_value());
        return *folder / GetParam().file;
    }
};

// The subsystem field of the PE header, read from the file's own bytes.
WORD subsystem_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    IMAGE_DOS_HEADER dos{};
    if (bytes.size() < sizeof dos) return 0;
    std::memcpy(&dos, bytes.data(), sizeof dos);
    IMAGE_NT_HEADERS64 nt{};
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || bytes.size() < static_cast<std::size_t>(dos.e_lfanew) + sizeof nt)
        return 0;
    std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
    if (nt.Signature != IMAGE_NT_SIGNATURE) return 0;
    return nt.OptionalHeader.Subsystem;
}

// One string of the version information, as Explorer reads it; empty where
// there is none.
std::wstring version_string(const std::filesystem::path& file, const std::wstring& name) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<char> info(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, info.data())) return {};
    struct Translation {
        WORD language;
        WORD code_page;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof(Translation)) {
        return {};
    }
    wchar_t key[64];
    swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language, translations[0].code_page,
             name.c_str());
    wchar_t* value = nullptr;
    if (!VerQueryValueW(info.data(), key, reinterpret_cast<void**>(&value), &length) || length == 0) return {};
    return std::wstring(value, length - 1);
}

TEST_P(ProgramFiles, StartAsTheirKindAndCarryTheIconAndVersion) {
    const ProgramCase& c = GetParam();
    const std::filesystem::path file = program();
    ASSERT_TRUE(std::filesystem::exists(file)) << file.string();
    EXPECT_EQ(subsystem_of(file), c.subsystem);

    HMODULE image = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr);
    HRSRC icon = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    EXPECT_NE(icon, nullptr) << "no icon";
    if (icon != nullptr) {
        // Seven pictures, 16 to 256 pixels a side.
        const auto* group = static_cast<const BYTE*>(LockResource(LoadResource(image, icon)));
        ASSERT_NE(group, nullptr);
        const WORD count = static_cast<WORD>(group[4] | group[5] << 8);
        EXPECT_EQ(count, 7);
    }
    FreeLibrary(image);

    EXPECT_EQ(version_string(file, L"ProductName"), L"Quillane");
    EXPECT_EQ(version_string(file, L"CompanyName"), L"KELDORAN");
    const std::wstring version(project_version.begin(), project_version.end());
    EXPECT_EQ(version_string(file, L"FileVersion"), version);
    EXPECT_EQ(version_string(file, L"ProductVersion"), version);
    EXPECT_EQ(version_string(file, L"FileDescription"), c.description);
    EXPECT_EQ(version_string(file, L"OriginalFilename"), c.file);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramFiles,
                         ::testing::Values(ProgramCase{"Window", L"wave_generator.exe", IMAGE_SUBSYSTEM_WINDOWS_GUI,
                                                       L"重ね合わせ波生成ツール"},
                                           ProgramCase{"Wavegen", L"wavegen.exe", IMAGE_SUBSYSTEM_WINDOWS_CUI,
                                                       L"重ね合わせ波生成ツール (コマンドライン)"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wave
