#pragma once

#include "camera/CameraImageReceiver.h"

// A personal-detail page: an avatar camera (type 0) hands its cropped square picture to every
// one of them in the presenting navigation stack.
class CameraAvatarReceiver : public CameraImageReceiver {};
