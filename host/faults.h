// Failures the simulated host can be told to produce, for tests that show how the plug-in
// copes. Every service reads the counters of its own kind; the Host holds one Faults.
#pragma once

namespace tarvel {

// Counters count from 1; 0 means "never". A counter counts down with every request of its kind,
// so N means "the Nth such request from the moment it was set"; it is 0 again once it has fired.
struct Faults {
    // Fail the Nth allocation request from now on: a heap growth by a positive increment, or a
    // service-12 allocation. Growth fails with -1 and error word 12 (out of memory), service 12
    // answers 0.
    int failAllocation = 0;
    // Service 25 answers -1 with error word 0 (a host without heap growth) after this many
    // successful growth requests; -1 means never. 0 is old firmware from the start. From then
    // on every service-25 request answers so, including a shrink: memory grown before the
    // switch can no longer be given back.
    int growHeapBeforeOldFirmware = -1;
    // Right after the Nth successful heap growth by a positive increment, another party grows
    // the heap by foreignGrowthBytes: the next growth starts that much past the plug-in's
    // memory, and the memory in between is not the plug-in's to touch or give back.
    int foreignGrowth = 0;
    long foreignGrowthBytes = 256;
    // Opening a file fails for the given open flags (0, 0x601 or 2).
    bool failOpenRead = false;
    bool failOpenWrite = false;
    bool failOpenReadwrite = false;
    int failRead = 0;   // the Nth file read fails with -1
    int failWrite = 0;  // the Nth file write fails with -1
    int failClose = 0;  // the Nth close fails with -1 (the file is closed all the same)
    // The Nth file write moves only this many bytes (a short write); -1 means no short write.
    int shortWrite = 0;
    long shortWriteBytes = -1;
    // Power loss: this many more bytes reach files. The write that would carry one more moves
    // what is left of the budget and fails (error word 28), and the power is off from then on:
    // every file operation fails (error word 5) until the plug-in is started again, which is the
    // power coming back. The budget is then spent (-1). Set while the power is off, it counts
    // from the next start. -1 means unlimited.
    long writeBudget = -1;
    // register_apis answers -1.
    bool failRegister = false;
};

// True when this request is the one the counter named; counts the counter down.
inline bool fires(int& counter) {
    if (counter <= 0) {
        return false;
    }
    return --counter == 0;
}

}  // namespace tarvel
