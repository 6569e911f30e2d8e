| The stand-in BIOS with wait loops built on DBcc, never parked.
        .set    POLL_DBCC, 1
        .include "mcd_bios.inc"
