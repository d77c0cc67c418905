// What the player side reads of the navigation helper's DVD-Video emulator
// beyond the helper's own accessors: the current title, the title count,
// the stream counts of the current domain and the selected audio stream,
// and which audio streams the current program chain carries. Every read
// holds the helper's mutex, as each use of the emulator must.
//
// Also the mapping between the emulator's audio stream numbers and the
// player's audio track indexes: the remuxed movie holds only the streams
// that are present, in their number order, so a stream number counts the
// present streams below it; with a stream absent the two differ.
#pragma once

namespace YEX {
class RemuxNavHelper;
}

namespace NavHelperEmulatorReads {

// The number of the title being played (title search numbering); 0 in a
// menu of the video manager before any title.
int currentTitle(YEX::RemuxNavHelper& helper);
// The titles of the disc's title search table.
int titleCount(YEX::RemuxNavHelper& helper);
int audioCount(YEX::RemuxNavHelper& helper);
int subpictureCount(YEX::RemuxNavHelper& helper);
// The emulator's audio stream (0 in a menu).
int selectedAudio(YEX::RemuxNavHelper& helper);
// Bit n set: audio stream n is present in what plays. In a title, the
// program chain's audio control limited to the title set's stream count;
// in a menu, the menu's streams.
unsigned presentAudioStreams(YEX::RemuxNavHelper& helper);

// The track index of stream number stream among the present streams;
// -1 when that stream is absent (or out of range).
int audioTrackOfStream(unsigned present, int stream);
// The stream number of track index track; -1 when there is no such track.
int audioStreamOfTrack(unsigned present, int track);

} // namespace NavHelperEmulatorReads
