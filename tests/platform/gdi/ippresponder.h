// A small IPP responder on a Unix socket of its own, built on libcups' own
// HTTP and IPP functions: it answers CUPS-Get-Printers with its queues,
// CUPS-Get-Default with its default, and records the jobs that Create-Job
// and Send-Document bring. Tests point CUPS_SERVER at its socket; no
// scheduler runs.
#pragma once

#include <cups/cups.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class IppResponder {
public:
    struct Queue {
        std::string name;
        std::string media;  // media-default
        int margins[4];     // left, top, right, bottom (1/100 mm)
        int orientation;    // IPP enum: 3 portrait, 4 landscape
        int dpi;
        bool pdf;  // "application/pdf" among the formats
        std::vector<std::string> supported = {};  // media-supported; none sent when empty
    };
    struct Job {
        std::string queue, name, user, format, data, media;
        int id = 0;
        bool sent = false;
    };

    IppResponder(std::vector<Queue> queues, std::string defaultQueue)
        : queues_(std::move(queues)), default_(std::move(defaultQueue)) {
        char dir[] = "/tmp/mv-ipp-XXXXXX";
        dir_ = mkdtemp(dir) ? dir : "";
        socket_ = dir_ + "/ipp.sock";
        listen_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, socket_.c_str(), sizeof a.sun_path - 1);
        if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 8) != 0) {
            ::close(listen_);
            listen_ = -1;
            return;
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~IppResponder() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listen_ >= 0) ::close(listen_);
        std::filesystem::remove_all(dir_);
    }
    bool Ok() const { return listen_ >= 0; }
    const std::string& Socket() const { return socket_; }
    std::vector<Job> Jobs() {
        std::lock_guard<std::mutex> l(lock_);
        return jobs_;
    }
    std::atomic<bool> refuse{false};  // Create-Job refused with kRefusal

    static constexpr const char* kRefusal = "The queue is paused by the test";

private:
    void Run() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            http_t* http = httpAcceptConnection(listen_, 1);
            if (!http) continue;
            Serve(http);
            httpClose(http);
        }
    }
    void Serve(http_t* http) {
        for (;;) {
            char resource[1024];
            if (httpReadRequest(http, resource, sizeof resource) != HTTP_STATE_POST) return;
            http_status_t s;
            while ((s = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
            }
            if (s != HTTP_STATUS_OK) return;
            if (httpGetExpect(http) == HTTP_STATUS_CONTINUE) httpWriteResponse(http, HTTP_STATUS_CONTINUE);
            ipp_t* req = ippNew();
            ipp_state_t st;
            while ((st = ippRead(http, req)) != IPP_STATE_DATA)
                if (st == IPP_STATE_ERROR) {
                    ippDelete(req);
                    return;
                }
            std::string body;
            char buf[8192];
            ssize_t n;
            while ((n = httpRead2(http, buf, sizeof buf)) > 0) body.append(buf, static_cast<size_t>(n));
            ipp_t* resp = Answer(req, body);
            ippDelete(req);
            httpClearFields(http);
            httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
            httpSetLength(http, ippLength(resp));
            bool ok = httpWriteResponse(http, HTTP_STATUS_OK) >= 0;
            while (ok && (st = ippWrite(http, resp)) != IPP_STATE_DATA)
                if (st == IPP_STATE_ERROR) ok = false;
            ippDelete(resp);
            if (!ok) return;
        }
    }
    static std::string Str(ipp_t* req, const char* name) {
        ipp_attribute_t* a = ippFindAttribute(req, name, IPP_TAG_ZERO);
        const char* s = a ? ippGetString(a, 0, nullptr) : nullptr;
        return s ? s : "";
    }
    ipp_t* Answer(ipp_t* req, const std::string& body) {
        ipp_t* resp = ippNewResponse(req);
        switch (ippGetOperation(req)) {
        case IPP_OP_CUPS_GET_PRINTERS:
            for (size_t i = 0; i < queues_.size(); ++i) {
                const Queue& q = queues_[i];
                if (i) ippAddSeparator(resp);
                ippAddString(resp, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, q.name.c_str());
                // Never asked for and never to be shown: it carries credentials.
                ippAddString(resp, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr,
                             "ipp://user:secret@printhost/queue");
                ippAddString(resp, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-default", nullptr, q.media.c_str());
                if (!q.supported.empty()) {
                    std::vector<const char*> names;
                    for (const std::string& s : q.supported) names.push_back(s.c_str());
                    ippAddStrings(resp, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-supported",
                                  static_cast<int>(names.size()), nullptr, names.data());
                }
                ipp_t* col = ippNew();
                const char* sides[] = {"media-left-margin", "media-top-margin", "media-right-margin",
                                       "media-bottom-margin"};
                for (int k = 0; k < 4; ++k) ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, sides[k], q.margins[k]);
                ippAddCollection(resp, IPP_TAG_PRINTER, "media-col-default", col);
                ippDelete(col);
                ippAddInteger(resp, IPP_TAG_PRINTER, IPP_TAG_ENUM, "orientation-requested-default", q.orientation);
                ippAddResolution(resp, IPP_TAG_PRINTER, "printer-resolution-default", IPP_RES_PER_INCH, q.dpi, q.dpi);
                const char* fmts[] = {"application/postscript", "application/pdf"};
                ippAddStrings(resp, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-supported", q.pdf ? 2 : 1,
                              nullptr, fmts);
            }
            break;
        case IPP_OP_CUPS_GET_DEFAULT:
            ippAddString(resp, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, default_.c_str());
            break;
        case IPP_OP_CREATE_JOB: {
            if (refuse) {
                ippSetStatusCode(resp, IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS);
                ippAddString(resp, IPP_TAG_OPERATION, IPP_TAG_TEXT, "status-message", nullptr, kRefusal);
                break;
            }
            std::lock_guard<std::mutex> l(lock_);
            Job j;
            j.id = static_cast<int>(jobs_.size()) + 1;
            const std::string uri = Str(req, "printer-uri");
            j.queue = uri.substr(uri.rfind('/') + 1);
            j.name = Str(req, "job-name");
            j.user = Str(req, "requesting-user-name");
            j.media = Str(req, "media");
            jobs_.push_back(j);
            ippAddInteger(resp, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", j.id);
            break;
        }
        case IPP_OP_SEND_DOCUMENT: {
            std::lock_guard<std::mutex> l(lock_);
            ipp_attribute_t* id = ippFindAttribute(req, "job-id", IPP_TAG_INTEGER);
            const int n = id ? ippGetInteger(id, 0) : 0;
            if (n < 1 || n > static_cast<int>(jobs_.size())) {
                ippSetStatusCode(resp, IPP_STATUS_ERROR_NOT_FOUND);
                break;
            }
            Job& j = jobs_[static_cast<size_t>(n) - 1];
            j.format = Str(req, "document-format");
            j.data += body;
            j.sent = true;
            break;
        }
        default:
            ippSetStatusCode(resp, IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED);
        }
        return resp;
    }

    std::vector<Queue> queues_;
    std::string default_;
    std::string dir_, socket_;
    int listen_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<Job> jobs_;
};
