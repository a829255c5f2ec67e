// The renderer of the CAD-exchange library.
#pragma once

#include <memory>
#include <string>

#include "platform/cadkit/cadkit.h"

class OdGsModule {
public:
    explicit OdGsModule(bool openGL) : m_openGL(openGL) {}
    bool isOpenGL() const { return m_openGL; }

private:
    bool m_openGL;
};
