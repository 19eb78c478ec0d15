// Resetting a module through the modem lines of the port, for adapters
// wired with DTR to the chip's reset and RTS to its boot pin.
#pragma once

class ModemLines {
public:
    virtual ~ModemLines() = default;
    // Non-zero asserts the line, zero clears it: 0, or -1 if refused.
    virtual int set_dtr(int on) = 0;
    virtual int set_rts(int on) = 0;
    virtual void pause_ms(int ms) = 0;
};

// The lines of the open bootloader port.
ModemLines& bootloader_lines();

// Clears DTR, asserts RTS, 50 ms, asserts DTR, clears RTS, 50 ms, clears
// DTR. 0, or -1 at the first change the port refuses (the rest is skipped).
int reset_by_lines(ModemLines& lines);
