// The web page: the loop gives the browser control back once a frame, until
// its next animation frame (built with Asyncify, so that main keeps its one
// loop). A page that is going away (closed, reloaded, navigated from) ends
// the run as closing the window does: with a quit event.
#include <SDL.h>
#include <emscripten.h>

#include "framewait.h"

// A callback asked for while the browser resumes the program from the last
// one can come in the same display frame: its time stamp tells, and then it
// waits for the next.
// clang-format off
EM_ASYNC_JS(int, AwaitAnimationFrame, (), {
    if (!Module.qevWatchingPage) {
        Module.qevWatchingPage = true;
        window.addEventListener('pagehide', function() { Module.qevPageGone = true; });
    }
    var frameTime;
    do {
        frameTime = await new Promise(function(resolve) { requestAnimationFrame(resolve); });
    } while (frameTime === Module.qevLastFrameTime);
    Module.qevLastFrameTime = frameTime;
    return Module.qevPageGone ? 1 : 0;
});
// clang-format on

void WaitForNextFrame(void)
{
    if (AwaitAnimationFrame()) {
        SDL_Event quit;
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}
