// The web page: the loop makes the frame opaque on the canvas and gives the
// browser control back once a frame, until its next animation frame (built
// with Asyncify, so that main keeps its one loop). A page that is going away
// (closed, reloaded, navigated from) ends the run as closing the window
// does: with a quit event.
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

// The colour words' top byte, 0, reaches the canvas as their alpha, and even
// an opaque canvas may keep it and show the page through. Black drawn behind
// every pixel makes each opaque in its own colour, at the cost of one fill by
// the browser, where SDL's loop would write 255 into each alpha byte in
// JavaScript. The page turns that loop off where its browser shows a frame
// so (shell.html), else the loop does the work and this does nothing.
EM_JS(void, MakeCanvasOpaque, (), {
    if (SDL.defaults.opaqueFrontBuffer)
        return;
    var canvas = Module.canvas;
    var context = canvas.getContext('2d');
    context.globalCompositeOperation = 'destination-over';
    context.fillStyle = 'black';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.globalCompositeOperation = 'source-over';
});
// clang-format on

void WaitForNextFrame(void)
{
    MakeCanvasOpaque();
    if (AwaitAnimationFrame()) {
        SDL_Event quit;
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}
