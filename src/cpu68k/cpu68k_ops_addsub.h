#pragma once

#include "cpu68k/cpu68k_generator.h"

template <class T> void cpu68k_family_addsub(cpu68k_builder&) {}
