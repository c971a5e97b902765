#pragma once
// The one service through which the viewer reads and writes the GenICam features
// of one SDK module of an open camera, watches their invalidation, and reaches the
// camera's memory, registers and files.

#include <Trelvik/Trelvik.h>

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>

typedef struct _ZrCFeatureData {
    ZR_FEATURE_INFO info;
    QVariant value;          // enumerations: the current entry's index
    QStringList enumEntries; // in entry-index order
    QString description;

    _ZrCFeatureData() { std::memset(&info, 0, sizeof info); }
} ZrCFeatureData;

Q_DECLARE_METATYPE(ZrCFeatureData)

class ZrCFeatureManager : public QObject
{
    Q_OBJECT

public:
    // `module`: any module handle of the SDK; not owned.
    explicit ZrCFeatureManager(void *module, QObject *parent = nullptr);
    // Unregisters every callback this manager registered, so that none reaches it
    // once it is gone.
    ~ZrCFeatureManager() override;

    void *getModule() const { return _module; }

    // --- Features ---

    // ZrFeatureGetByIndex: 0 on success, -1008 past the last feature.
    int Enum(unsigned int index, void **feature);
    void *FindByName(const char *name);
    bool GetData(void *feature, ZrCFeatureData &data, bool verify = false,
                 bool ignoreCache = false);
    bool GetData(const char *name, ZrCFeatureData &data, bool verify = false,
                 bool ignoreCache = false);
    bool GetValue(void *feature, QVariant &value, bool verify = false, bool ignoreCache = false);
    bool GetValue(const char *name, QVariant &value, bool verify = false, bool ignoreCache = false);
    // Enumerations take the entry's index.
    bool SetValue(void *feature, const QVariant &value, bool verify = false);
    bool SetValue(const char *name, const QVariant &value, bool verify = false);
    bool SetValueEnum(const char *name, const char *entry, bool verify = false);
    // Name and integer value of an enumeration's entry; false past the last one.
    bool EnumSubFeatures(void *feature, int index, QString &name, long long &value);
    void RegisterInvalidateCB(const char *name);
    void UnregisterInvalidateCB(const char *name);
    static void InvalidateCB2(void *context, const char *featureName);
    // Forwarding of invalidation callbacks as featureInvalidated; callbacks that
    // arrive while it is off are dropped.
    void EnableInvalidateCallback(bool on);
    int RefreshFeatureList();

    // --- Device memory, registers and files ---

    bool GetRegisterValue(unsigned int address, void *buffer, unsigned long *length);
    bool SetRegisterValue(unsigned int address, void *buffer, unsigned long *length);
    bool SetDeviceRegisterValue(void *registerFeature, const unsigned char *data,
                                unsigned long *length, unsigned long offset);
    bool UploadLocalFile(const char *fileName, const char *localPath, const char *selector,
                         long long *progress);
    bool SaveDeviceFile(const char *localPath, const char *fileName, const char *selector,
                        long long *progress);
    // Asked on the transferring thread before each block; true ends the transfer.
    using TransferCancelled = std::function<bool()>;
    // The same on a module handle alone, for a task that may outlive this manager (a handle
    // whose camera has closed gives an error, never a crash), ending once `cancelled` says
    // so, with the SDK's result, which tells what became of the camera's file: a failed
    // upload left it as it was (ZR_ERR_FILE_TOO_LARGE for one that cannot fit, the failure's
    // own code otherwise), or deleted it once it had opened it (ZR_ERR_FILE_DELETED,
    // ZR_ERR_ABORT when cancelled), or could not (ZR_ERR_FILE_PART_LEFT); a cancelled
    // download leaves the local path as it was.
    static ZR_RESULT UploadLocalFile(void *module, const char *fileName, const char *localPath,
                                     const char *selector, long long *progress,
                                     const TransferCancelled &cancelled);
    static ZR_RESULT SaveDeviceFile(void *module, const char *localPath, const char *fileName,
                                    const char *selector, long long *progress,
                                    const TransferCancelled &cancelled);
    bool DeleteDeviceFile(const char *fileName, const char *selector);
    int RegisterZrCB();
    int UnregisterZrCB();
    static void GetTransferProgress(void *context, long long *remaining, const char *fileName,
                                    const char *operation);

signals:
    // Emitted on the SDK's thread: receivers in the GUI thread get it queued.
    void featureInvalidated(QString featureName);
    void updateTransferProcess(long long remainning, QString fileName, QString FileOperation);

private:
    // FindByName, then "Feature not found" logged with the caller's name.
    void *_lookup(const char *operation, const char *name);

    void *_module;
    // Written on the GUI thread, read on SDK threads.
    std::atomic<bool> _forwarding{true};

    // Names of the invalidation callbacks registered and not yet unregistered
    // (once per registration), and whether the file-access callback is registered.
    std::mutex _registrationMutex;
    QList<QByteArray> _invalidateRegistrations;
    bool _fileAccessRegistered = false;
};
