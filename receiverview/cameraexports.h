#pragma once

// The virtual camera's functions that the executable exports under these
// names. They list the system's video devices, bind one and hand it one
// 1280x720 picture at a time. Not thread-safe by themselves: the program
// calls them only through the CameraManager.
extern "C" {
// 0 when at least one video device was found and the transfer buffer made;
// -1 otherwise.
int CameraInit();
// Releases the active device and frees the transfer buffer; 1.
int CameraUnInit();
// The device count of the last CameraInit: at most 32, -1 when the listing
// failed.
int GetNumDevices();
// -1 for an index outside the list; otherwise 1, and a non-empty text is
// copied with its terminating zero, cut to bufferSize - 1 bytes when longer.
int GetDevicePath(int index, char *buffer, int bufferSize);
int GetDeviceFriendlyName(int index, char *buffer, int bufferSize);
// 1 when the device of exactly this node was opened and took the picture
// format; 0 otherwise.
int SetDevice(const char *devicePath);
// 1 when the picture was handed to the device; -1 no active device, -2 a
// size other than 1280x720, -3 no transfer buffer. formatFlag non-zero:
// planar YUV 4:2:0 (stride unused); 0: 24-bit pixels, rows at the stride.
int SetBuffer(const void *picture, int stride, int width, int height, int formatFlag);
// Releases the active device.
void DestroyDevice();
}

// Whether device `index` of the last CameraInit takes pictures written to it
// (video output); false for an index outside the list.
bool cameraDeviceAcceptsOutput(int index);
