// A replay's pace: a recording (NAME.html?replay=URL, a lesson's link or file: program.js starts
// it; a student's session followed live, ?follow) plays its frames at the times they were recorded, and the controls beside the canvas pause
// it, step it one frame at a time and make it faster or slower; a followed session also goes to a
// chosen time (the teacher's position slider, class.js). The program asks for each frame
// through Module.gfx.replayFrame (common/backends/web/canvas.cpp), which waits here until the
// frame is due; Take over answers it that the replay ends there and the program is the user's.
"use strict";

(function () {
  const api = window.gfxPage;
  if (!api) return;
  const byId = (id) => document.getElementById(id);

  // The state of a replay, which capture.js reads and sets too. `gate`: when set, a function
  // whose promise the first frame waits for (capture.js starts its video recorder there, so that
  // the video begins with the replay's first frame).
  // `live`: a session followed as it goes on (?follow), `newest` the latest time it has brought.
  // `seek`: a time being gone to ({to, playOn}); `at`: the time the picture shows (the last
  // frame's, or the time a seek stopped at).
  const replay = {paused: false, steps: 0, speed: 1, origin: null, t: 0, frames: 0, wake: null,
                  gate: null, live: false, newest: 0, seek: null, at: 0};
  api.replay = replay;
  const playButton = byId("replay-play");
  const stepButton = byId("replay-step");
  const speedChoice = byId("replay-speed");
  const position = byId("replay-position");
  const takeOverButton = byId("replay-take-over");
  // The longest wait a timer holds (2^31 - 1 ms, about 24.8 days): a longer delay would fire at
  // once, and the loop below would arm it again and again. A longer pause waits in such steps.
  const LONGEST_TIMER = 2 ** 31 - 1;
  function wakeReplay() {
    const w = replay.wake;
    replay.wake = null;
    if (w) w();
  }
  // Pauses or resumes a replay as the Play/Pause button does.
  api.setPaused = (paused) => {
    replay.paused = paused;
    replay.origin = null;  // the pace starts afresh from where it stands
    if (playButton) playButton.textContent = paused ? _("Play") : _("Pause");
    wakeReplay();
  };
  // The frame the program asks for: true when the user takes over (the replay ends at the frame
  // in progress and the program is the user's from the next one on).
  async function replayFrame(t) {
    if (replay.gate) {
      const gate = replay.gate;
      replay.gate = null;
      await gate();
    }
    for (;;) {
      if (replay.takeOver) return true;
      // Going to a chosen time: the frames up to it play at once; the first one after it waits
      // there, paused, or plays on at the recorded pace as if the replay had been there.
      if (replay.seek) {
        if (t <= replay.seek.to) {
          replay.origin = null;
          break;
        }
        const seek = replay.seek;
        replay.seek = null;
        replay.at = seek.to;
        if (seek.playOn) {
          replay.origin = {wall: performance.now(), t: seek.to};
        } else {
          api.setPaused(true);
        }
        continue;
      }
      if (replay.paused && replay.steps === 0) {
        await new Promise((resolve) => (replay.wake = resolve));
        continue;
      }
      if (replay.paused) {
        replay.steps--;
        replay.origin = null;
        break;
      }
      if (replay.origin === null) {
        replay.origin = {wall: performance.now(), t: t};
        break;
      }
      // Following a session live: frames older than what has arrived since play at once, so a
      // teacher who opens a student's program midway sees the present, not its start.
      if (replay.live && replay.newest - t > CATCH_UP_MS) {
        replay.origin = null;
        break;
      }
      const wait = replay.origin.wall + (t - replay.origin.t) / replay.speed - performance.now();
      if (wait <= 0) break;
      await new Promise((resolve) => {
        replay.wake = resolve;
        setTimeout(resolve, Math.min(wait, LONGEST_TIMER));
      });
      replay.wake = null;
    }
    replay.t = t;
    replay.at = t;
    replay.frames++;
    if (position) position.textContent = _("%1$s s, frame %2$s", (t / 1000).toFixed(1), replay.frames);
    return false;
  }
  if (playButton) {
    playButton.addEventListener("click", () => api.setPaused(!replay.paused));
    stepButton.addEventListener("click", () => {
      if (!replay.paused) return;
      replay.steps++;
      wakeReplay();
    });
    takeOverButton.addEventListener("click", () => {
      replay.takeOver = true;
      wakeReplay();
    });
    speedChoice.addEventListener("change", () => {
      replay.speed = Number(speedChoice.value);
      replay.origin = null;
      wakeReplay();
    });
  }
  Module.gfx.replayFrame = replayFrame;

  // NAME.html?follow: a student's session in the teacher's page (class.js), played as its lines
  // arrive through gfxPage.follow; ?follow=again plays it from its start at the recorded pace,
  // until the teacher's page says where to go (seek) or to follow live again.
  const CATCH_UP_MS = 250;
  if (api.params.has("follow")) {
    replay.live = api.params.get("follow") !== "again";
    document.body.classList.add("following");
    if (takeOverButton) takeOverButton.hidden = true;  // the student's session is the student's
    api.replaySources.unshift(() => Promise.resolve(
        {label: _("the student's session"), bytes: new Uint8Array(0), live: true}));
    const TIME = /^# t=(\d+)$/gm;
    api.follow = {
      append: (text) => {
        for (const m of text.matchAll(TIME)) replay.newest = Math.max(replay.newest, Number(m[1]));
        Module.gfx.replayAppend(text);
        wakeReplay();
      },
      hold: (line) => Module.gfx.replayHold(line),
      // To the session's time `to` (ms): there the replay pauses, or plays on at its pace. False
      // when it has played past it already: a replay cannot run backwards, the teacher's page
      // starts it again from the first line.
      seek: (to, playOn) => {
        if (replay.frames > 0 && replay.t > to) return false;
        replay.live = false;
        replay.steps = 0;
        replay.seek = {to: to, playOn: Boolean(playOn)};
        api.setPaused(false);
        return true;
      },
      // Back to the present: what has arrived since plays at once (the catch-up above).
      live: () => {
        replay.seek = null;
        replay.live = true;
        api.setPaused(false);
      },
      position: () => (replay.seek ? replay.seek.to : replay.at),
    };
  }
  // A bench run plays its script without them (program.js calls onReplay only for a replay).
  api.onReplay.push(() => {
    const controls = byId("replay-controls");
    if (controls) controls.hidden = false;
  });
  // A replay that continues: once it has ended the program is the user's, and its pace no more.
  api.onContinue.push(() => {
    const controls = byId("replay-controls");
    if (controls) controls.hidden = true;
  });
})();
