#pragma once

#include "platform/audio/SystemSoundError.h"
#include "platform/core/URL.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <optional>

// The sound slots in slot order: slot name, the name with its first letter
// capitalised (for the setter), resource name, resource type.
#define TARNWICK_SB_SOUND_SLOTS(X)       \
    X(b, B, "yeah", "wav")               \
    X(e, E, "skt", "wav")                \
    X(a, A, "wat", "wav")                \
    X(t, T, "fat", "wav")                \
    X(b2, B2, "gorvik", "aif")           \
    X(e2, E2, "quazz", "wav")            \
    X(a2, A2, "tembley", "wav")          \
    X(t2, T2, "hion", "aif")             \
    X(b3, B3, "rocks", "aif")            \
    X(e3, E3, "huh", "wav")              \
    X(a3, A3, "shit", "wav")             \
    X(t3, T3, "hrs", "wav")              \
    X(b4, B4, "4", "wav")                \
    X(e4, E4, "free", "wav")             \
    X(a4, A4, "slap", "aif")             \
    X(t4, T4, "getaway", "wav")          \
    X(b5, B5, "time", "aif")             \
    X(e5, E5, "ok", "wav")               \
    X(a5, A5, "anthrax", "wav")          \
    X(t5, T5, "wtf", "wav")              \
    X(b6, B6, "i", "wav")                \
    X(e6, E6, "snorp", "wav")            \
    X(a6, A6, "drink", "wav")            \
    X(t6, T6, "shitty", "wav")

// The sound board: 24 buttons that each play one clip at once, over whatever
// is still playing, and an About button. The clips are registered with the
// short-sound service when the view loads and unregistered when the
// controller goes.
class TarnwickSBViewController : public platform::ViewController {
public:
    using FileURL = std::optional<platform::URL>;

    // One slot as a table row, for code that walks all of them.
    struct Slot {
        const char* name;
        const char* action;  // "bSound:"
        const char* resourceName;
        const char* resourceType;
        FileURL TarnwickSBViewController::*url;
        platform::SystemSoundID TarnwickSBViewController::*sound;
        void (TarnwickSBViewController::*play)(platform::Responder* sender);
    };
    static constexpr size_t slotCount = 24;
    static const std::array<Slot, slotCount>& slots();

    static constexpr const char* aboutTitle = "About";
    static constexpr const char* aboutMessage =
        "Created by Ferrowin... Thanks to Halbrecht... Get my other apps including Plinkerdoo........ Have Fun";
    static constexpr const char* aboutCancelButton = "Ok";

    TarnwickSBViewController() = default;
    ~TarnwickSBViewController() override;

    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;

    // About button: a credits alert with one button, "Ok".
    void showAlert(platform::Responder* sender);

#define TARNWICK_SB_DECLARE_SLOT_API(slot, Slot, resource, type)                       \
    void slot##Sound(platform::Responder* sender);                                       \
    const FileURL& slot##NoteFileURLRef() const { return slot##NoteFileURLRef_; }        \
    void set##Slot##NoteFileURLRef(FileURL url) { slot##NoteFileURLRef_ = std::move(url); } \
    platform::SystemSoundID slot##NoteFileObject() const { return slot##NoteFileObject_; }
    TARNWICK_SB_SOUND_SLOTS(TARNWICK_SB_DECLARE_SLOT_API)
#undef TARNWICK_SB_DECLARE_SLOT_API

private:
#define TARNWICK_SB_DECLARE_SLOT_FIELDS(slot, Slot, resource, type) \
    FileURL slot##NoteFileURLRef_;                                    \
    platform::SystemSoundID slot##NoteFileObject_ = 0;
    TARNWICK_SB_SOUND_SLOTS(TARNWICK_SB_DECLARE_SLOT_FIELDS)
#undef TARNWICK_SB_DECLARE_SLOT_FIELDS
};
