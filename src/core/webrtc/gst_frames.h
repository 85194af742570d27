#pragma once

#include <QImage>

#include <gst/gst.h>

namespace webrtc::gst {

// A BGRx sample as a picture of its own (the sample's memory goes back to its pool).
QImage imageOf(GstSample *sample);

} // namespace webrtc::gst
