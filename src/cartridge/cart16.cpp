#include "cartridge/cart16.h"

constinit cart16_record cart16{};
