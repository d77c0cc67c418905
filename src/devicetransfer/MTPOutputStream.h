// The upload stream of an MTP device: the writer fills a pipe through a
// 1 MiB buffer, and a sender thread hands the pipe's bytes to libmtp, which
// sends them as one object. The pipe gives back-pressure; memory stays
// bounded by the buffer and the pipe. finishSend() waits for the sender and
// gives libmtp's result, so that a failed send is not taken for a copy.
#pragma once

#include "devicetransfer/MTPLibrary.h"

#include <Poco/BufferedStreamBuf.h>
#include <Poco/Pipe.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <atomic>
#include <ostream>
#include <string>

namespace VellTransfer {

class MTPOutputStreamBuf : public Poco::BasicBufferedStreamBuf<char, std::char_traits<char>>, public Poco::Runnable {
public:
    // Takes ownership of the handle; starts the send into the parent folder
    // on the handle's first storage.
    MTPOutputStreamBuf(const MTPLibrary& library, LIBMTP_mtpdevice_t* handle, uint32_t parent, const std::string& name,
                       Poco::UInt64 size);
    // Ends the send (cancelled unless committed), drops unflushed bytes and
    // releases the handle.
    ~MTPOutputStreamBuf() override;

    void commit() { _committed.store(true); }
    // Closes the writer's end and waits for the sender; libmtp's result (0 OK).
    int finishSend();

    void run() override;

protected:
    int writeToDevice(const char* data, std::streamsize length) override;

private:
    static uint16_t getData(void* params, void* priv, uint32_t wanted, unsigned char* data, uint32_t* delivered);

    const MTPLibrary& _library;
    LIBMTP_mtpdevice_t* _handle;
    LIBMTP_file_t* _file;
    std::atomic<bool> _closing{false};
    std::atomic<bool> _committed{false};
    std::atomic<int> _sendResult{0};
    Poco::Thread _sender;
    Poco::Pipe _pipe;
    bool _writeClosed = false;
    bool _joined = false;
};

class MTPOutputStream : public std::ostream {
public:
    MTPOutputStream(const MTPLibrary& library, LIBMTP_mtpdevice_t* handle, uint32_t parent, const std::string& name,
                    Poco::UInt64 size);
    ~MTPOutputStream() override;

    MTPOutputStreamBuf* rdbuf() { return &_buf; }

private:
    MTPOutputStreamBuf _buf;
};

} // namespace VellTransfer
