// Reaches into a replicant's state for tests that cannot see it by effect (the digit slots, the
// countdown) and runs its private steps.
#pragma once

#include "replicant/LumitickReplicant.h"

class ReplicantTestAccess {
public:
    explicit ReplicantTestAccess(LumitickReplicant& replicant) : r(replicant) {}

    DisplayOptions& Options() { return r.options; }
    UTSettings& Record() { return r.utSettings->record; }
    // The record with its lock, as a window that outlives the replicant holds it.
    std::shared_ptr<SharedUTSettings> SharedRecord() { return r.utSettings; }
    const Digit& DigitAt(int slot) const { return r.digits[slot]; }
    int32 SkinIndexAt(int slot) const { return r.skinIndices[slot]; }
    int32 Hour() const { return r.hour; }
    int32 Minute() const { return r.minute; }
    int32 Second() const { return r.second; }
    int32 DateFirst() const { return r.dateFirst; }
    int32 DateSecond() const { return r.dateSecond; }
    int32 DateYear() const { return r.dateYear; }
    int32& DateCountdown() { return r.dateCountdown; }
    bool DateShown() const { return r.dateShown; }
    bool Skinned() const { return r.skinned; }
    BBitmap* OffscreenBitmap() const { return r.offscreenBitmap; }
    BBitmap* SkinBitmap(int slot) const { return r.skinBitmaps[slot]; }
    BMessageRunner* TickRunner() const { return r.tickRunner; }
    BMessageRunner* SyncRunner() const { return r.syncRunner; }
    const BPolygon& Segment(int index) const { return r.segments[index]; }

    void Tick() { r.Tick(); }
    void ShowDate() { r.ShowDate(); }
    void SaveSettings() { r.SaveSettings(); }
    void ShiftPoly(bool reset) { r.ShiftPoly(reset); }
    Digit GetDigit(char c) { return r.GetDigit(c); }
    void DrawSkinnedDigit(int index) { r.DrawSkinnedDigit(index); }
    BView* OffscreenView() const { return r.offscreenView; }
    FrameInputs CurrentFrameInputs() const { return r.CurrentFrameInputs(); }

private:
    LumitickReplicant& r;
};
