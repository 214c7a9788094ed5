#pragma once

// Process-wide settings for decoding photos. main() calls it once at start-up, before any
// photo is read on any thread.
void prepareImageReading();

// While it lives, hears on its own thread whether a decoder reported that the data it decoded
// was damaged (a JPEG cut short or corrupt). Such a decoder still gives a picture, grey where
// the data was missing, and says so only in a log message. Needs prepareImageReading().
class DamageReports {
public:
    DamageReports();
    ~DamageReports();
    DamageReports(const DamageReports&) = delete;
    DamageReports& operator=(const DamageReports&) = delete;

    bool heard() const;

private:
    bool m_outer; // what an enclosing listener on this thread had heard
};
