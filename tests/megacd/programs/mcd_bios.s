| The stand-in BIOS with wait loops the poll detection parks.
        .include "mcd_bios.inc"
