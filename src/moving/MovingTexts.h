#pragma once
// The fixed texts of the move, as GBK bytes like every text of the core.
// They are shown as they stand: the screen converts them, nothing else does.

#include <string>

namespace kestrum::texts {

extern const std::string kLocalFileMissing;     // "本地文件不存在"
extern const std::string kLocalFileNotListed;   // "本地文件不在宝贝描述中，未上传。"
extern const std::string kLocalFileNotRegular;  // "本地文件不是普通文件，未上传。"
extern const std::string kLocalFileTooLarge;    // "本地文件超过64MB，未上传。"
extern const std::string kLocalFileNotPicture;  // "不是图片文件：", the path follows
extern const std::string kPackageNotWritable;   // "数据包无法写入，搬家没有开始："
extern const std::string kNewAddressRefused;    // "服务返回的新地址无效："
extern const std::string kNetworkErrorCode;     // "10060"
extern const std::string kNetworkErrorMessage;  // "网络出现错误，请稍后再试。"
extern const std::string kCellProcessing;       // "处理中"
extern const std::string kCellDone;             // "完成"
extern const std::string kCellFailed;           // "出错"
extern const std::string kErrorCaption;         // "错误"
extern const std::string kNoticeCaption;        // "提示"
extern const std::string kInfoCaption;          // "提示信息"
extern const std::string kCompletionNotice;     // "数据包处理完成，请继续下一步"
extern const std::string kMovingStartedLine;  // "正在搬家...（图片较多或网络繁忙等情况会影响搬家速度，请耐心等待）"
extern const std::string kNoAlbumChosen;  // "请选择一个要搬家的网站。"
extern const std::string kRepairAdvice1;  // "多次修复后如果仍有错误，表示原图异常，无法处理。"
extern const std::string
    kRepairAdvice2;  // "建议选择修复中的删除选项，删除掉出错的图片，或者继续下一步，维持出错的图片不做变化。"
extern const std::string kSaveFailed;     // "保存数据包失败：" followed by the reason
extern const std::string kNoNewAddress;   // "服务没有返回新地址，保留原地址"
// After "删除错误图片": "已删除，" then "已换成占位图片", or without a
// placeholder address "已从描述中去掉".
extern const std::string kPictureDeleted;
extern const std::string kDeletedForPlaceholder;
extern const std::string kDeletedFromDescription;
extern const std::string kReusedPicture;  // "沿用已搬家的图片：" followed by the new address
extern const std::string kResumeOpen;     // "继续上次未完成的搬家：已搬家的 ", the count follows
extern const std::string kResumeClose;    // " 张图片不再重复搬家"

// Pieces of the composed lines.
extern const std::string kItemOpen;             // "宝贝("
extern const std::string kAnalysisFailedClose;  // ") 分析图片地址失败"
extern const std::string kSummaryPictures;      // ")，商品图片共"
extern const std::string kSummaryMoved;         // "张 完成:"
extern const std::string kFailedCount;          // " 出错:"
extern const std::string kPictureOpen;          // "图片("
extern const std::string kPictureFailedClose;   // ")出现错误,错误为:"
extern const std::string kTotalsOpen;           // "共"
extern const std::string kTotalsDone;           // "个宝贝 完成:"
extern const std::string kPercentOpen;          // "(处理百分比:"
extern const std::string kPercentClose;         // "%)"

}  // namespace kestrum::texts
