// The picker's texts and its failure alert.
#include "net/picker_panel.h"

#include <cstring>
#include <string>

#include "platform/sys_string_list.h"

namespace tessera::net {

namespace {

struct BuiltInString {
    int16_t id;
    uint16_t index;
    const char* text;
};

const BuiltInString kStrings[] = {
    {4250, 1, "TCP/IP"},
    {4260, 1, "AppleTalk"},
    {4201, 1, "Click OK to connect to the chosen host."},
    {4201, 2, "Type a host before clicking OK."},
    {4201, 3, "Click Cancel to connect to no one."},
    {4201, 4, "Choose the kind of network to look for hosts on."},
    {4201, 5, "Use the arrow keys or click to choose a kind of network."},
    {4251, 1, "Type the host's name or address; a port may follow after a colon, as in host.example:4000."},
    {4261, 1, "Choose the zone to look for hosts in."},
    {4261, 2, "Click the host to connect to."},
    {4261, 3, "No host of this kind was found in the zone."},
};

int16_t gAlertId = 0;
TSError gAlertError = 0;

}  // namespace

void PickerString(int16_t id, uint16_t index, unsigned char text[256]) {
    std::string s;
    if (!SysGetIndString(id, index, &s)) {
        for (const BuiltInString& b : kStrings)
            if (b.id == id && b.index == index) s = b.text;
    }
    const size_t length = s.size() < 255 ? s.size() : 255;
    text[0] = uint8_t(length);
    std::memcpy(text + 1, s.data(), length);
}

void PickerAlert(int16_t id, TSError error) {
    gAlertId = id;
    gAlertError = error;
}

void PickerLastAlert(int16_t* id, TSError* error) {
    *id = gAlertId;
    *error = gAlertError;
    gAlertId = 0;
    gAlertError = 0;
}

}  // namespace tessera::net
