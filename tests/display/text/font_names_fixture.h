// Fonts with name tables the tests choose, installed as the only fonts.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys_font.h"
#include "platform/sys_font_catalog.h"
#include "support/font_files.h"
#include "support/fonts.h"
#include "tessera/core.h"

namespace tstest {

inline const std::string kSourceFont = std::string(kDejaVuFolder) + "/DejaVuSans.ttf";

// The record list of a font with Mac Roman English family and style names.
inline std::vector<NameRecord> MacNames(const std::string& family, const std::string& style) {
    return {{1, 0, 0, 1, family}, {1, 0, 0, 2, style}, {1, 0, 0, 3, family + " " + style}};
}

class MadeFonts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(PlatformOpen(), 0); }
    void TearDown() override { SysFontUseBackend(nullptr); }

    // Makes the folder of these fonts (file name, records) and installs it alone.
    void Install(const std::string& name,
                 const std::vector<std::pair<std::string, std::vector<NameRecord>>>& fonts,
                 const std::vector<std::string>& moreFolders = {}) {
        folder_ = NewFontFolder(name);
        for (const auto& [file, records] : fonts)
            ASSERT_TRUE(WriteFontWithNames(kSourceFont, folder_, file, records)) << file;
        std::vector<std::string> folders{folder_};
        folders.insert(folders.end(), moreFolders.begin(), moreFolders.end());
        SysFontUseBackend(nullptr);
        SysFontUseDirectories(folders);
    }

    // The ID of the installed font of that file (name within its folder); 0 when none.
    static uint32_t IdOf(const std::string& file) {
        for (uint32_t id : SysFontCatalogIDs()) {
            SysFontEntry entry;
            if (SysFontCatalogGet(id, &entry) && entry.file.size() >= file.size() &&
                entry.file.compare(entry.file.size() - file.size(), file.size(), file) == 0)
                return id;
        }
        return 0;
    }

    std::string folder_;
};

}  // namespace tstest
