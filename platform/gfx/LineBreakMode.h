#pragma once

namespace platform {

// How text that does not fit its width is broken or shortened.
enum class LineBreakMode {
    WordWrap,
    CharacterWrap,
    Clip,
    TruncateHead,
    TruncateTail,
    TruncateMiddle,
};

}  // namespace platform
