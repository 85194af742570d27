#pragma once

#include <QImage>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace webrtc::gst {

// A BGRx sample as a picture of its own (the sample's memory goes back to its pool).
QImage imageOf(GstSample *sample);
// The appsink's next sample as a picture; null when there is none or it is no picture.
QImage pullImage(GstAppSink *sink);

} // namespace webrtc::gst
