// The address picker on the SDL back end under a real X server (CI runs this test under
// xvfb-run; without a display it skips): the dialog is shown and Escape through SDL's own
// queue cancels it.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/sys_mac_event.h"
#include "platform/sys_video.h"
#include "platform/sys_video_sdl.h"
#include "tessera/internal/picker.h"

namespace {

TEST(SdlPicker, ShownAndCancelledWithEscape) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display";
    setenv("TESSERA_VIDEO", "sdl", 1);
    ASSERT_EQ(PlatformOpen(), kTSNoError);
    ASSERT_TRUE(SysVideoOpen());
    ASSERT_EQ(SysVideoCurrent(), SysVideoSdlBackend());
    ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError);
    // A lost key must fail the test, not hang it.
    static std::atomic<bool> done{false};
    std::thread([] {
        for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) std::abort();
    }).detach();
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    key.key.keysym.sym = SDLK_ESCAPE;
    key.key.state = SDL_PRESSED;
    SDL_PushEvent(&key);
    Address address;
    char name[256];
    EXPECT_EQ(AddressPicker("Smoke test", "Game", 1, &address, name), kTSErrCancelled);
    done = true;
    EXPECT_TRUE(AddressIsEmpty(&address));
    SysVideoClose();
    SysFlushMacEvents();
    PlatformClose();
}

}  // namespace
