/*
 * Deleters that let std::unique_ptr release GStreamer and GLib handles with their matching unref
 * or free call, and owner aliases built on them; each owner drops exactly one reference or
 * allocation when it is reset or goes out of scope.
 */
#pragma once

// Owners for GStreamer and GLib handles. This header pulls in gst/gst.h, so only .cpp files
// include it; public headers forward-declare what they need.

#include <gst/gst.h>
#include <memory>

struct GstObjectUnref
{
    // Taking gpointer lets this one deleter serve the element, bus and pad owners alike.
    void operator()(gpointer object) const noexcept
    {
        if (object)
            gst_object_unref(object);
    }
};
struct GstMessageUnref
{
    // std::unique_ptr calls its deleter only for a non-null pointer, so these need no null check.
    void operator()(GstMessage* message) const noexcept { gst_message_unref(message); }
};
struct GstTagListUnref
{
    void operator()(GstTagList* tags) const noexcept { gst_tag_list_unref(tags); }
};
struct GstCapsUnref
{
    void operator()(GstCaps* caps) const noexcept { gst_caps_unref(caps); }
};
struct GErrorFree
{
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
struct GFree
{
    // Releases memory GLib hands over, such as the strings held by GCharPtr.
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};

using GstElementPtr = std::unique_ptr<GstElement, GstObjectUnref>;
using GstBusPtr = std::unique_ptr<GstBus, GstObjectUnref>;
using GstPadPtr = std::unique_ptr<GstPad, GstObjectUnref>;
using GstMessagePtr = std::unique_ptr<GstMessage, GstMessageUnref>;
using GstTagListPtr = std::unique_ptr<GstTagList, GstTagListUnref>;
using GstCapsPtr = std::unique_ptr<GstCaps, GstCapsUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GFree>;
