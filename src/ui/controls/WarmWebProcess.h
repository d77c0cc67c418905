// A web process of the web engine started before a window needs it.
//
// WebKitGTK starts a process of its own for each web view's first page, and
// most of half a second goes in it (the engine's libraries loaded and
// linked) before the page can load. A view made "related" to another shares
// that one's process, but the toolkit's web view has no such choice. So a
// spare view, in no window and showing only an empty page, starts its
// process while the library window is built and the library loads, and
// the next view made inside a Share scope is made related to it: its page
// loads in that process at once. Each spare serves one view only, which
// then owns the process alone; no content ever loads in the spare itself.
#pragma once

class WarmWebProcess {
public:
    // Starts a spare process unless one is waiting; on the user-interface
    // thread only. Does nothing where the engine is missing.
    static void Prepare();

    // While one lives, the first web view made on this thread takes the
    // waiting spare's process (the spare itself goes as the scope ends);
    // without a spare it starts its own, as before.
    class Share {
    public:
        Share();
        ~Share();
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
    };

    // Lets a waiting spare go (its process ends with it); the library
    // window's end calls it.
    static void Release();

    // Whether a spare waits (for tests).
    static bool Waiting();
};
