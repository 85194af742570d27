/*
 * Copies appsink samples into QImages that own their pixels, so a picture can outlive its
 * GStreamer buffer.
 */
#include "core/webrtc/gst_frames.h"

#include <gst/video/video.h>

namespace webrtc::gst {

QImage imageOf(GstSample *sample)
{
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstCaps *caps = gst_sample_get_caps(sample);
    GstVideoInfo info;
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps))
        return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return {};
    // Borrows the mapped plane; rows may be padded, hence the stride. RGB32 is BGRx bytes on
    // little-endian machines.
    const QImage view(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
                      GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
    // Must precede the unmap, which ends the view's pixels.
    QImage copy = view.copy();
    gst_video_frame_unmap(&frame);
    return copy;
}

QImage pullImage(GstAppSink *sink)
{
    GstSample *sample = gst_app_sink_pull_sample(sink);
    // Null at end of stream or once the sink stops.
    if (!sample)
        return {};
    QImage image = imageOf(sample);
    gst_sample_unref(sample);
    return image;
}

} // namespace webrtc::gst
