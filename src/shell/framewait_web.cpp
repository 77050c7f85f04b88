// The web page: the loop gives the browser control back once a frame, until
// its next animation frame (built with Asyncify, so that main keeps its one
// loop). A page that is going away (closed, reloaded, navigated from) ends
// the run as closing the window does: with a quit event.
#include <SDL.h>
#include <emscripten.h>

#include "framewait.h"

// clang-format off
EM_ASYNC_JS(int, AwaitAnimationFrame, (), {
    if (!Module.qevWatchingPage) {
        Module.qevWatchingPage = true;
        window.addEventListener('pagehide', function() { Module.qevPageGone = true; });
    }
    await new Promise(function(resolve) { requestAnimationFrame(resolve); });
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
