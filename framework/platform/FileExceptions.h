// Every file error class of the platform layer.
#pragma once

#include "framework/platform/FileDeletionException.h"
#include "framework/platform/FileIOError.h"
#include "framework/platform/FileIOException.h"
#include "framework/platform/FileMsgException.h"
#include "framework/platform/FileOpenError.h"
#include "framework/platform/FolderCreationException.h"
#include "framework/platform/FolderNotEmptyException.h"
#include "framework/platform/IOException.h"
