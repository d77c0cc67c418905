// GStreamer's set-up for the whole process: its initialisation, and a
// warm-up that does ahead of time what the first player of a run would
// otherwise pay for on its own.
//
// The first playbin of a process costs GStreamer's initialisation (its
// plugin registry read, or rebuilt where it is missing or stale) and the
// loading of playbin's plugins and of the demuxers and decoders its first
// item needs: most of a second, where every later one takes a few
// milliseconds. startWarmUp() does that on a thread of its own.
#pragma once

namespace QeraPlatform {

class MediaFramework {
public:
    // Initialises GStreamer, once per process, on whichever thread comes
    // first (the others wait for it). Throws std::runtime_error when it
    // cannot start, with the same message on every later call.
    static void initialise();

    enum class WarmUpPace {
        AllAtOnce,
        // The player's part at once; the pipeline's plugins (the demuxers,
        // decoders and converters, the largest of the warm-up, some with
        // long chains of libraries) only from continueWarmUp() on. While
        // the system's loader maps a plugin's libraries, no other thread
        // of the process can load a library: a program that has its own
        // start to make (windows, the web engine) lets them wait.
        PipelineOnRelease,
    };

    // Starts the warm-up on a thread of its own; once per process, later
    // calls do nothing. The thread holds nothing of its caller's: it works
    // on GStreamer's process-wide state only, and the process joins it as
    // it ends, so a caller may go while it runs (a held warm-up then loads
    // nothing more). A failure (no GStreamer, no playbin) is left for the
    // player to report when it is made.
    static void startWarmUp(WarmUpPace pace = WarmUpPace::AllAtOnce);

    // Lets a warm-up started with PipelineOnRelease load the pipeline's
    // plugins; any time, also before the warm-up starts or more than once.
    static void continueWarmUp();

    // Returns once a started warm-up has done what a player's construction
    // needs (GStreamer initialised, playbin and its video sink loaded): at
    // once when none was started or that part is done. The rest of the
    // warm-up (demuxers, decoders, converters) goes on meanwhile; a
    // pipeline that needs one of those plugins while it is being loaded
    // waits for that load in GStreamer itself, as it would for its own.
    static void waitForPlayerSetUp();

    // Whether startWarmUp() was called in this process.
    static bool warmUpStarted();

    // Returns once a started warm-up has finished entirely (for tests and
    // benchmarks; the player waits only for waitForPlayerSetUp()); a held
    // one finishes only once continued.
    static void waitForWarmUp();
};

} // namespace QeraPlatform
