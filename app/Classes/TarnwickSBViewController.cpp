#include "app/Classes/TarnwickSBViewController.h"

#include "platform/audio/AudioServices.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/ui/controls/AlertView.h"

using namespace platform;

namespace {

// The main bundle's resource as a file URL; nothing when it is not there.
std::optional<URL> copyResourceURL(const char* name, const char* type)
{
    auto path = Bundle::main().pathForResource(name, type);
    if (!path)
        return std::nullopt;
    return URL::fileURLWithPath(*path);
}

}  // namespace

const std::array<TarnwickSBViewController::Slot, TarnwickSBViewController::slotCount>& TarnwickSBViewController::slots()
{
#define TARNWICK_SB_SLOT_ROW(slot, Slot, resource, type)                                               \
    { #slot, #slot "Sound:", resource, type, &TarnwickSBViewController::slot##NoteFileURLRef_,        \
      &TarnwickSBViewController::slot##NoteFileObject_, &TarnwickSBViewController::slot##Sound },
    static const std::array<Slot, slotCount> table { { TARNWICK_SB_SOUND_SLOTS(TARNWICK_SB_SLOT_ROW) } };
#undef TARNWICK_SB_SLOT_ROW
    return table;
}

void TarnwickSBViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    for (const Slot& slot : slots()) {
        // Should the view ever load again, the sounds of the last load are
        // given back rather than left registered with no one to dispose them.
        if (this->*slot.sound)
            (void)AudioServicesDisposeSystemSoundID(this->*slot.sound);
        this->*slot.url = copyResourceURL(slot.resourceName, slot.resourceType);
        // A clip that cannot be registered leaves its id at 0; its button
        // then plays nothing, so the log says why, once.
        OSStatus status = AudioServicesCreateSystemSoundID(this->*slot.url, &(this->*slot.sound));
        std::string clip = std::string(slot.resourceName) + "." + slot.resourceType;
        if (!(this->*slot.url))
            Log::write("TarnwickSB: sound " + clip + " is not in " + Bundle::main().bundlePath() + "; its button is silent");
        else if (status != kSystemSoundNoError)
            Log::write("TarnwickSB: sound " + clip + " cannot be loaded (status " + std::to_string(status) + "); its button is silent");
    }
}

void TarnwickSBViewController::didReceiveMemoryWarning()
{
    // The sounds are tiny and the board needs them all: nothing is unloaded.
    ViewController::didReceiveMemoryWarning();
}

TarnwickSBViewController::~TarnwickSBViewController()
{
    for (const Slot& slot : slots())
        (void)AudioServicesDisposeSystemSoundID(this->*slot.sound);
    for (const Slot& slot : slots())
        (this->*slot.url).reset();
}

#define TARNWICK_SB_DEFINE_ACTION(slot, Slot, resource, type)             \
    void TarnwickSBViewController::slot##Sound(Responder*)                \
    {                                                                      \
        (void)AudioServicesPlaySystemSound(slot##NoteFileObject());        \
    }
TARNWICK_SB_SOUND_SLOTS(TARNWICK_SB_DEFINE_ACTION)
#undef TARNWICK_SB_DEFINE_ACTION

void TarnwickSBViewController::showAlert(Responder*)
{
    auto alert = AlertView::create(aboutTitle, aboutMessage, {}, aboutCancelButton, {});
    alert->show();
    // The shown alert keeps itself until it is dismissed.
}
