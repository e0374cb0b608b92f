// The game frame: start-up, engine initialisation, the frame loop and shutdown.
#pragma once
#include <cstdint>
#include <string>
#include "platform/gfx/resources.h"
#include "platform/gfx/types.h"

struct Game;

// Start-up.
void StartUp(Game& g);      // the run window's load handler
void Timer1Tick(Game& g);   // disables the timer, then Inizio (without entering the loop)
// Fires Timer1 once its 500 ms have passed since the window loaded; true when it ran.
bool PollTimer1(Game& g);
void Inizio(Game& g);             // steps 1 to 18; FrameLoop is entered by the caller
void PrepareFrameLoop(Game& g);   // what the loop does before its first frame

// The frame loop: RunFrame is one pass; FrameLoop runs passes until Shutdown.
void RunFrame(Game& g);
void FrameLoop(Game& g);
void DeathSequence(Game& g);
void RenderFrame(Game& g);
// While the run window is away, holds the game (time, sound, music) and waits for it
// to come back; returns at once when it has the focus or options.waitWhileAway is off.
void WaitWhileAway(Game& g);

// Engine initialisation.
void EngineInit(Game& g, int32_t width, int32_t height);
void InitMusicClock(Game& g);
Vector3 MakeVector(float x, float y, float z);
int32_t FloatBits(float value);
FontPtr CreateFontFromWindowFont(Game& g, int pointSize);

// Shutdown and exit.
void EndScreen(Game& g);
void EndByDeath(Game& g);                  // EndScreen, the launcher, Shutdown
void Shutdown(Game& g, bool endProgram);   // with true, throws ProgramEnded
