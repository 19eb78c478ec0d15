// Resetting a module through the modem lines of the port, for adapters
// wired with DTR to the chip's reset and RTS to its boot pin.
#pragma once

class BootloaderPort;

class ModemLines {
public:
    virtual ~ModemLines() = default;
    // True asserts the line, false clears it: 0, or -1 if refused.
    virtual int set_dtr(bool on) = 0;
    virtual int set_rts(bool on) = 0;
    virtual void pause_ms(int ms) = 0;
};

// The lines of an open bootloader port.
class BootloaderLines : public ModemLines {
public:
    explicit BootloaderLines(BootloaderPort& port) : port_(port) {}
    int set_dtr(bool on) override;
    int set_rts(bool on) override;
    void pause_ms(int ms) override;

private:
    BootloaderPort& port_;
};

// Clears DTR, asserts RTS, 50 ms, asserts DTR, clears RTS, 50 ms, clears
// DTR. 0, or -1 at the first change the port refuses (the rest is skipped).
int reset_by_lines(ModemLines& lines);
