// Search and evaluation: the globals other subsystems read (the search itself comes later).
#pragma once

#include <cstdint>

#include "block.h"

// History counters, indexed by from-square + 64 x to-square; shared by all search threads.
extern int32_t history_white[4096];
extern int32_t history_black[4096];

// Lazy-evaluation margins (raised by the evaluation, reset with each new position).
extern int lazy_eval_margin;
extern int lazy_eval_margin2;

// Game phase flags set by the root evaluation set-up.
extern int opening_phase;
extern int middle_game_phase;
extern int end_game_phase;
