// The SDL2 display back end (sys_video_sdl.cpp): windows shown through SDL's window
// surfaces, SDL's events moved into the one event source.
#pragma once

struct SDL_Window;
struct SysWindow;
struct SysVideoBackend;

const SysVideoBackend* SysVideoSdlBackend();
// The SDL window showing w, or null when w is not shown by the SDL back end.
SDL_Window* SysSdlWindowOf(const SysWindow* w);
