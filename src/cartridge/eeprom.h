#pragma once
// Serial EEPROMs kept in the backup-RAM buffer.

// Runs after cartram_setup; may take the backup memory over as an I2C EEPROM.
void i2cmem_setup();
