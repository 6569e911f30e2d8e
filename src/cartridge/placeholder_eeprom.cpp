// Stand-in until the serial EEPROMs land: no cartridge has one.
#include "cartridge/eeprom.h"

void i2cmem_setup() {}
