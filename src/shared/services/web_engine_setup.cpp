/*
 * Sets one environment variable under root and, by a separate call, one Qt application attribute.
 */
#include "shared/services/web_engine_setup.h"

#include <QCoreApplication>

#include <unistd.h>

void prepareWebEngineProcess()
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void shareGlWithWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
