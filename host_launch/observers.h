#pragma once
// Observers of the demonstration that the host launcher runs for headless runs: each watches the
// shared record at the launcher's own platform calls (which its timer relay makes while the parts
// run) and writes what it sees; the virtual PC itself knows nothing of the demonstration.
// host_launch/main.cpp starts them, before the launcher's main line.

namespace host_launch {

// VPC_FRAMES_DIR=DIR: a picture of the screen a moment after each change of the cue.
void StartCuePictures();
// VPC_CUE_LOG=FILE: the timer interrupt at which each cue came and the song started over.
void StartCueLog();
// VPC_TIMELINE_LOG=FILE: the machine time of each row of the song, for the page of the run.
void StartTimelineLog();
// VPC_VIDEO=FILE: chapters of the video at the parts' starts.
void StartVideoChapters();
// VPC_AT=WHEN, VPC_UNTIL=WHEN: the run shown from a later moment, and up to one, where it ends
// (seconds, part:N or order:N); false when a WHEN is none of these.
bool StartAtPoint();
// Where the demo is, in the window's title, and the window's jump keys, which start the run over
// at a part's start (Ctrl+Right, Ctrl+Left, Ctrl+Home).
void StartWindowPlace();

}  // namespace host_launch
