#pragma once

#include "platform/gfx/GraphicsContext.h"

namespace platform {

// Saves the context's drawing state now and restores it at the end of scope.
class GraphicsStateSaver {
public:
    explicit GraphicsStateSaver(GraphicsContext& context) : context_(context) { context_.save(); }
    ~GraphicsStateSaver() { context_.restore(); }
    GraphicsStateSaver(const GraphicsStateSaver&) = delete;
    GraphicsStateSaver& operator=(const GraphicsStateSaver&) = delete;

private:
    GraphicsContext& context_;
};

}  // namespace platform
