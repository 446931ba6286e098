// PhotoUploadInfo: the record of one post waiting to be uploaded. It is a plain dictionary of
// property-list values (texts and numbers), so that the wall's pending queue can be kept in a
// property-list file; the post screen builds it, the wall queues it, the upload task reads it.
//
// Main thread: a record is mutated only by the screen that holds it (the wall adds and removes
// kUploadError). The key names are the wire and file names and never change.
#pragma once

#include <string>

#include "platform/core/value_fwd.h"

using PhotoUploadInfo = pf::Value;

namespace PhotoUploadKeys {
inline constexpr char kTimeStamp[] = "timeStamp";
inline constexpr char kVoiceDuration[] = "voiceDuration";
inline constexpr char kMessage[] = "message";
inline constexpr char kLatitude[] = "latitude";
inline constexpr char kLongitude[] = "longitude";
inline constexpr char kFromGallery[] = "fromGallery";
inline constexpr char kPhotoPath[] = "photoPath";
inline constexpr char kVoicePath[] = "voicePath";
inline constexpr char kTsID[] = "tsID";
// Added by the wall while the last attempt failed; its value is "error".
inline constexpr char kUploadError[] = "uploadError";
// Added by the wall when the post is queued: the uid of the user it belongs to.
inline constexpr char kOwner[] = "ownerUid";
}  // namespace PhotoUploadKeys
