#pragma once

#include "cpu68k/cpu68k_generator.h"

template <class T> void cpu68k_family_addx(cpu68k_builder&) {}
