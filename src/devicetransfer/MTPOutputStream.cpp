/*
 * Turns libmtp's pulling of data into an ordinary output stream. Full buffers go through
 * writeToDevice() into a pipe, while a sender thread stays inside libmtp's send call, which draws
 * the bytes out through getData(). finishSend() closes the writer's end, joins the thread and
 * gives the result; the destructor calls it too, so the thread does not outlive the objects it
 * uses.
 */
#include "devicetransfer/MTPOutputStream.h"

#include "platform/BrokenPipeSignal.h"

#include <Poco/Exception.h>

#include <cstring>

namespace VellTransfer {

MTPOutputStreamBuf::MTPOutputStreamBuf(const MTPLibrary& library, LIBMTP_mtpdevice_t* handle, uint32_t parent,
                                       const std::string& name, Poco::UInt64 size)
    : Poco::BasicBufferedStreamBuf<char, std::char_traits<char>>(1048576, std::ios::out), _library(library),
      _handle(handle), _file(library.newFile()) {
    // Allocated with strdup because destroyFile() frees the name along with the record.
    _file->filename = strdup(name.c_str());
    _file->filesize = size;
    _file->filetype = LIBMTP_FILETYPE_UNKNOWN;
    _file->parent_id = parent;
    _file->storage_id = handle->storage ? handle->storage->id : 0;
    // A write after libmtp has stopped reading must fail, not end the process.
    QeraPlatform::ignoreBrokenPipeSignal();
    // Started last, because the thread reads the handle and the file record at once.
    _sender.start(*this);
}

MTPOutputStreamBuf::~MTPOutputStreamBuf() {
    // Set before finishSend() closes the pipe, so that a sender woken by the close sees it and
    // cancels an uncommitted object.
    _closing.store(true);
    const int result = finishSend();
    if (result != 0) {
        _library.dumpErrorstack(_handle);
        _library.clearErrorstack(_handle);
    }
    _library.destroyFile(_file);
    _library.releaseDevice(_handle);
}

int MTPOutputStreamBuf::finishSend() {
    // commit() and later the destructor both get here; the flags let the close and the join happen
    // once. The close must come first, or getData() could wait for bytes forever and the join with
    // it.
    if (!_writeClosed) {
        _writeClosed = true;
        _pipe.close(Poco::Pipe::CLOSE_WRITE);
    }
    if (!_joined) {
        _joined = true;
        _sender.join();
    }
    return _sendResult.load();
}

void MTPOutputStreamBuf::run() {
    _sendResult.store(_library.sendFileFromHandler(_handle, &MTPOutputStreamBuf::getData, this, _file, nullptr, nullptr));
    // Makes a writer blocked on a full pipe fail instead of waiting for a reader that has gone.
    _pipe.close(Poco::Pipe::CLOSE_READ);
}

int MTPOutputStreamBuf::writeToDevice(const char* data, std::streamsize length) {
    if (_writeClosed)
        return -1;
    std::streamsize written = 0;
    try {
        while (written < length) {
            const int n = _pipe.writeBytes(data + written, static_cast<int>(length - written));
            if (n <= 0)
                return -1;
            written += n;
        }
    } catch (const Poco::Exception&) {
        // The sender has ended: libmtp gave up or took every declared byte.
        return -1;
    }
    return static_cast<int>(length);
}

uint16_t MTPOutputStreamBuf::getData(void*, void* priv, uint32_t wanted, unsigned char* data, uint32_t* delivered) {
    auto* self = static_cast<MTPOutputStreamBuf*>(priv);
    uint32_t got = 0;
    // A read may return less than asked, so the block is gathered: 65536 wanted bytes may come as
    // 40000 and 25536.
    while (got < wanted) {
        int n = 0;
        try {
            n = self->_pipe.readBytes(data + got, static_cast<int>(wanted - got));
        } catch (const Poco::Exception&) {
            return LIBMTP_HANDLER_RETURN_ERROR;
        }
        // Tested after the read, because that is where the thread waits while the destructor sets
        // the flag.
        if (self->_closing.load() && !self->_committed.load())
            return LIBMTP_HANDLER_RETURN_CANCEL;
        if (n <= 0)
            // The writer has ended: short of the declared size no more can come.
            return self->_committed.load() ? LIBMTP_HANDLER_RETURN_ERROR : LIBMTP_HANDLER_RETURN_CANCEL;
        got += static_cast<uint32_t>(n);
    }
    *delivered = got;
    return LIBMTP_HANDLER_RETURN_OK;
}

MTPOutputStream::MTPOutputStream(const MTPLibrary& library, LIBMTP_mtpdevice_t* handle, uint32_t parent,
                                 const std::string& name, Poco::UInt64 size)
    : std::ostream(nullptr), _buf(library, handle, parent, name, size) {
    // The buffer is a member, built after the base, so the base starts without one. Setting it
    // here also clears the error state that a null buffer causes.
    std::ostream::rdbuf(&_buf);
}

MTPOutputStream::~MTPOutputStream() = default;

} // namespace VellTransfer
